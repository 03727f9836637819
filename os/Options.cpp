#include "os/Options.h"

#include <getopt.h>

#include <algorithm>
#include <mutex>

namespace kabinvox::os {

namespace {

// getopt_long keeps its place in globals.
std::mutex parserLock;

bool NegativeNumber(std::string_view word) {
    return word.size() > 1 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

}  // namespace

std::string ShownArgument(std::string_view argument) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(argument.size());
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string QuotedArgument(std::string_view argument) {
    return "\"" + ShownArgument(argument) + "\"";
}

OptionsRead ReadOptions(std::span<const std::string_view> arguments,
                        std::span<const OptionForm> forms) {
    // getopt_long wants writable C strings, the program's name first.
    std::vector<std::string> strings{"program"};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(strings.size());

    std::vector<std::string> names;
    names.reserve(forms.size());
    std::vector<option> longOptions;
    // '+': stop at the first word, which is taken here before the reading goes on, so that a
    // negative number among the words stays one; ':': a missing value is told apart.
    std::string shortOptions = "+:";
    for (std::size_t i = 0; i < forms.size(); ++i) {
        names.emplace_back(forms[i].name);
        const int argument = forms[i].takesValue ? required_argument : no_argument;
        longOptions.push_back({names.back().c_str(), argument, nullptr, static_cast<int>(i) + 256});
        if (forms[i].shortName != 0) {
            shortOptions += forms[i].shortName;
            if (forms[i].takesValue) shortOptions += ':';
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    const auto byShortName = [&](int c) {
        for (std::size_t i = 0; i < forms.size(); ++i)
            if (forms[i].shortName == c) return i;
        return OptionFound::kWord;
    };

    const std::lock_guard lock(parserLock);
    opterr = 0;
    // A reading of nothing with optind 0 starts the parser afresh, glibc's and mingw's alike,
    // forgetting where in a group of short options it stopped.
    std::string name = "program";
    char* nothing[] = {name.data(), nullptr};
    const auto restart = [&] {
        optind = 0;
        getopt_long(1, nothing, shortOptions.c_str(), longOptions.data(), nullptr);
    };
    restart();
    OptionsRead read;
    int next = 1;
    bool inGroup = false;  // the parser stands inside a group of short options ("-jv")
    bool wordsOnly = false;
    while (next < argc) {
        const std::string_view here = strings[static_cast<std::size_t>(next)];
        if (!inGroup &&
            (wordsOnly || here == "-" || !here.starts_with('-') || NegativeNumber(here))) {
            read.found.push_back({OptionFound::kWord, std::string(here)});
            ++next;
            continue;
        }
        if (!inGroup) optind = next;
        const int c =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        const int after = optind;
        if (c == -1) {  // "--", which getopt_long steps over
            wordsOnly = true;
            inGroup = false;
            next = after;
            continue;
        }
        if (c == '?' || c == ':') {
            // The element this reading began at names a long option; a short one is its letter.
            const bool isLong = here.starts_with("--");
            OptionProblem problem{
                c == ':' ? OptionProblem::Kind::NeedsValue : OptionProblem::Kind::Unknown,
                isLong ? std::string(here.substr(0, here.find('=')))
                       : std::string{'-', static_cast<char>(optopt)}};
            // A value joined to a long option that takes none: glibc says '?', mingw's ':'.
            if (isLong && here.find('=') != std::string_view::npos && optopt != 0)
                problem.kind = OptionProblem::Kind::TakesNoValue;
            if (c == '?' && isLong && optopt == 0) {
                // A shortened name that fits more than one option.
                const std::string_view stem = std::string_view(problem.option).substr(2);
                const auto fits = std::ranges::count_if(
                    forms, [&](const OptionForm& form) { return form.name.starts_with(stem); });
                if (fits > 1) problem.kind = OptionProblem::Kind::Ambiguous;
            }
            read.problems.push_back(std::move(problem));
            // The reading goes on after the element, the rest of its group left out.
            restart();
            inGroup = false;
            next = std::max(after, next + 1);
            continue;
        }
        const std::size_t index = c >= 256 ? static_cast<std::size_t>(c - 256) : byShortName(c);
        read.found.push_back({index, optarg != nullptr ? std::string(optarg) : std::string()});
        inGroup = after == next;
        next = after;
    }
    return read;
}

std::string ProblemText(const OptionProblem& problem) {
    switch (problem.kind) {
        case OptionProblem::Kind::Unknown:
            return "unknown option " + QuotedArgument(problem.option);
        case OptionProblem::Kind::NeedsValue:
            return problem.option + " needs a value";
        case OptionProblem::Kind::Ambiguous:
            return "ambiguous option " + QuotedArgument(problem.option);
        case OptionProblem::Kind::TakesNoValue:
            return problem.option + " takes no value";
    }
    return {};
}

std::string TryHelpText(std::string_view program) {
    return "Try '" + std::string(program) + " --help' for more information.";
}

std::string TryHelpTextRussian(std::string_view program) {
    return "Подробнее: " + std::string(program) + " --help";
}

std::string ProblemTextRussian(const OptionProblem& problem) {
    switch (problem.kind) {
        case OptionProblem::Kind::Unknown:
            return "неизвестный параметр " + QuotedArgument(problem.option);
        case OptionProblem::Kind::NeedsValue:
            return problem.option + ": нужно значение";
        case OptionProblem::Kind::Ambiguous:
            return "неоднозначный параметр " + QuotedArgument(problem.option);
        case OptionProblem::Kind::TakesNoValue:
            return problem.option + ": значение не принимается";
    }
    return {};
}

}  // namespace kabinvox::os
