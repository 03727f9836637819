#pragma once
// The three programs' options, read by getopt_long as the usual command-line tools read theirs:
// "--port PORT" and "--port=PORT", a short form with its value after it or joined ("-p PORT",
// "-pPORT"), short flags grouped ("-jv"), a long name shortened while it stays unique, options
// before and after the other words, and "--" ending the options. One wording for a wrong option.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kabinvox::os {

// One option a program takes: its long name, its short one and whether it takes a value.
struct OptionForm {
    std::string_view name;  // without the dashes
    char shortName = 0;     // 0: none
    bool takesValue = false;
};

// An option found, by its place in the forms, or a word that is no option (index kWord).
struct OptionFound {
    static constexpr std::size_t kWord = static_cast<std::size_t>(-1);
    std::size_t index = kWord;
    std::string value;
};

struct OptionProblem {
    enum class Kind { Unknown, NeedsValue, Ambiguous, TakesNoValue };
    Kind kind = Kind::Unknown;
    std::string option;  // as given, without a value joined to it
};

// What a command line holds: the options and words in their order, and each option that could
// not be read, the reading going on after it.
struct OptionsRead {
    std::vector<OptionFound> found;
    std::vector<OptionProblem> problems;

    // Whether the option at `index` of the forms was given.
    bool Has(std::size_t index) const {
        for (const OptionFound& option : found)
            if (option.index == index) return true;
        return false;
    }
};

// The arguments after the program's name. A word that reads as a negative number ("-40") is a
// word, not a group of short options.
OptionsRead ReadOptions(std::span<const std::string_view> arguments,
                        std::span<const OptionForm> forms);

// "unknown option "--verbose"", as all three programs say it.
std::string ProblemText(const OptionProblem& problem);
// The line after a usage error that tells where the program's options are told.
std::string TryHelpText(std::string_view program);
std::string TryHelpTextRussian(std::string_view program);

// The same in Russian, for kabinvox-ctl's Russian text.
std::string ProblemTextRussian(const OptionProblem& problem);

// An argument as a message shows it back: control characters as \r, \n, \t or \xHH, so that
// none moves the cursor over the message or ends its line; everything else as given, a path's
// backslashes and Cyrillic letters too.
std::string ShownArgument(std::string_view argument);
// The same in double quotes.
std::string QuotedArgument(std::string_view argument);

}  // namespace kabinvox::os
