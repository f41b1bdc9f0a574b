#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brantel {

// Walks a command line the way GNU tools read it: "--name=value" or
// "--name value", "--" ends the options, and "-" or anything not starting
// with '-' is an operand. Both programs read their options through it, so
// they agree on these rules.
class ArgumentCursor {
public:
    explicit ArgumentCursor(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next argument, passing over a "--" that ends the options.
    bool next() {
        while (++at_ < args_.size()) {
            const std::string& arg = args_[at_];
            inlineValue_.reset();
            name_ = arg;
            if (!optionsEnded_ && arg == "--") {
                optionsEnded_ = true;
                continue;
            }
            if (!optionsEnded_ && arg.rfind("--", 0) == 0) {
                if (const auto equals = arg.find('='); equals != std::string::npos) {
                    name_ = arg.substr(0, equals);
                    inlineValue_ = arg.substr(equals + 1);
                }
            }
            return true;
        }
        return false;
    }

    bool isOperand() const {
        const std::string& arg = argument();
        return optionsEnded_ || arg == "-" || arg.empty() || arg[0] != '-';
    }
    // The whole argument, as given.
    const std::string& argument() const { return args_[at_]; }
    // The option's name, without an "=value".
    const std::string& name() const { return name_; }
    // An option that takes no value: "--flag=x" is not it.
    bool isFlag(const char* flag) const { return !inlineValue_ && name_ == flag; }
    // The option's value: after its '=', else the next argument, which is
    // then used up.
    std::optional<std::string> value() {
        if (inlineValue_) return inlineValue_;
        if (at_ + 1 < args_.size()) return args_[++at_];
        return std::nullopt;
    }

private:
    const std::vector<std::string>& args_;
    std::size_t at_ = static_cast<std::size_t>(-1);
    bool optionsEnded_ = false;
    std::string name_;
    std::optional<std::string> inlineValue_;
};

}  // namespace brantel
