#include <windows.h>

#include <shellapi.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <tuple>

#include "os/ProcessText.h"

namespace kabinvox::os {

namespace {

// Holds UTF-8 text until a line or a flush ends it, then writes the characters whole: to a
// console as characters, to a pipe or a file in the given code page. A character cut between two
// writes would reach the reader as two wrong ones.
class CharacterBuffer final : public std::streambuf {
  public:
    // A code page of 0: the handle is a console.
    CharacterBuffer(HANDLE handle, UINT codePage) : handle_(handle), codePage_(codePage) {}

  protected:
    int_type overflow(int_type byte) override {
        if (traits_type::eq_int_type(byte, traits_type::eof())) return sync() == 0 ? 0 : byte;
        pending_.push_back(traits_type::to_char_type(byte));
        if (byte == '\n' && sync() != 0) return traits_type::eof();
        return byte;
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        pending_.append(bytes, static_cast<std::size_t>(count));
        if (pending_.find('\n') != std::string::npos && sync() != 0) return 0;
        return count;
    }
    int sync() override {
        const std::size_t whole = WholeCharacters();
        if (whole == 0) return 0;
        std::wstring wide(whole, L'\0');
        const int length = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole),
                                               wide.data(), static_cast<int>(wide.size()));
        pending_.erase(0, whole);
        wide.resize(static_cast<std::size_t>(length));
        return codePage_ == 0 ? WriteToConsole(wide) : WriteInCodePage(wide);
    }

  private:
    // The bytes up to the last character that is complete; a lead byte whose sequence has not
    // all come yet waits, anything else that is no UTF-8 goes on as the converter makes it.
    std::size_t WholeCharacters() const {
        const std::size_t size = pending_.size();
        for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
            const auto byte = static_cast<unsigned char>(pending_[size - back]);
            if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? size - back : size;
        }
        return size;
    }
    int WriteToConsole(const std::wstring& wide) const {
        for (std::size_t at = 0; at < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(handle_, wide.data() + at, static_cast<DWORD>(wide.size() - at),
                               &written, nullptr) ||
                written == 0)
                return -1;
            at += written;
        }
        return 0;
    }
    // A character the code page lacks becomes its nearest one there, or a question mark.
    int WriteInCodePage(const std::wstring& wide) const {
        const int wideLength = static_cast<int>(wide.size());
        const int size = WideCharToMultiByte(codePage_, 0, wide.data(), wideLength, nullptr, 0,
                                             nullptr, nullptr);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(codePage_, 0, wide.data(), wideLength, bytes.data(), size, nullptr,
                            nullptr);
        for (std::size_t at = 0; at < bytes.size();) {
            DWORD written = 0;
            if (!WriteFile(handle_, bytes.data() + at, static_cast<DWORD>(bytes.size() - at),
                           &written, nullptr) ||
                written == 0)
                return -1;
            at += written;
        }
        return 0;
    }

    HANDLE handle_;
    UINT codePage_;
    std::string pending_;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

std::string Utf8(std::wstring_view wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

}  // namespace

std::vector<std::string> ArgumentsAfterName(int, char*[]) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::filesystem::path PathFromArgument(std::string_view argument) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, argument.data(),
                                         static_cast<int>(argument.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argument.data(), static_cast<int>(argument.size()), wide.data(),
                        size);
    return wide;
}

std::filesystem::path ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void WriteConsolesAsCharacters(PipeText output, PipeText error) {
    // No console: 0. A console in UTF-8 takes the bytes as they are.
    const UINT consoleCodePage = GetConsoleOutputCP();
    const bool recode = consoleCodePage != 0 && consoleCodePage != CP_UTF8;
    // Never destroyed: the streams are flushed once more after every static object is gone.
    for (auto [handle, stream, text] : {std::tuple{STD_OUTPUT_HANDLE, &std::cout, output},
                                        std::tuple{STD_ERROR_HANDLE, &std::cerr, error}}) {
        const HANDLE target = GetStdHandle(handle);
        if (IsConsole(target))
            stream->rdbuf(new CharacterBuffer(target, 0));
        else if (recode && text == PipeText::ConsoleCodePage && target != nullptr &&
                 target != INVALID_HANDLE_VALUE)
            stream->rdbuf(new CharacterBuffer(target, consoleCodePage));
    }
}

bool HasStandardOutput() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output != nullptr && output != INVALID_HANDLE_VALUE &&
           GetFileType(output) != FILE_TYPE_UNKNOWN;
}

}  // namespace kabinvox::os
