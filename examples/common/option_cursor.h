// SPDX-License-Identifier: BSD-3-Clause
// Walks a program's command line option by option, and takes the value that
// follows an option; a missing or empty value is refused with a message.
#ifndef EXAMPLES_OPTION_CURSOR_H
#define EXAMPLES_OPTION_CURSOR_H

#include <string>

namespace examples {

class OptionCursor {
public:
    OptionCursor(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false once all are read.
    bool Next() {
        if (++index_ >= argc_) return false;
        option_ = argv_[index_];
        return true;
    }
    const std::string& Option() const { return option_; }

    // Takes the argument after the current option into out.
    bool Value(std::string& out, std::string& error) {
        if (index_ + 1 >= argc_ || argv_[index_ + 1][0] == '\0') {
            error = "option " + option_ + " needs a value";
            return false;
        }
        out = argv_[++index_];
        return true;
    }

private:
    int argc_;
    char** argv_;
    int index_ = 0;
    std::string option_;
};

}  // namespace examples

#endif
