/*
 * Compares two collision files and turns the outcome into text lines or JSON on standard output
 * and an exit status. ParseDiffOptions settles the format and the two paths; RunDiff then picks
 * one of two sinks, which CompareCollisionFiles calls with its findings. Both sinks write through
 * the same BufferedOutput, so the result is known to be written only after the flush at the end of
 * RunDiff.
 */
#include "cli/DiffMode.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/BufferedOutput.h"
#include "compare/CollisionDiff.h"
#include "compare/DiffJson.h"
#include "compare/DiffText.h"
#include "base/Failure.h"

namespace brantel {
namespace {

// Trouble outranks a difference: a failed read or flush gives 2 even when differences were already
// found.
constexpr int kExitSame = 0;
constexpr int kExitDiffer = 1;
constexpr int kExitTrouble = 2;

class TextOutput final : public DiffSink {
public:
    explicit TextOutput(BufferedOutput& out) : out_(out) {}
    void removed(const RecordEntry& before) override { line(RemovedLine(before)); }
    void added(const RecordEntry& after) override { line(AddedLine(after)); }
    void changed(const RecordData& before, const RecordData& after, bool moved, const RecordDiff& diff) override {
        line(ChangedLine(before, after, moved, diff));
    }
    void trailingBytesDiffer(const TrailingBytes& before, const TrailingBytes& after) override {
        line(TrailingBytesNote(before, after));
    }

private:
    void line(const std::string& text) {
        out_.write(text);
        out_.put('\n');
    }
    BufferedOutput& out_;
};

// Holds references to the output and the options, so both must outlive it. The document is closed
// by end(), which the comparison does not call: RunDiff does, once the verdict is known.
class JsonOutput final : public DiffSink {
public:
    // The callback clears the string after writing it; text handed over in the middle of a piece
    // is therefore not written a second time by emit().
    JsonOutput(BufferedOutput& out, const DiffOptions& options)
        : out_(out), options_(options), json_([this](std::string& text) {
              out_.write(text);
              text.clear();
          }) {}
    // The opening of the document waits for this call rather than the constructor, so no JSON is
    // begun before it.
    void filesOpened() override {
        emit([&](std::string& s) { json_.begin(s, options_.beforePath, options_.afterPath); });
    }
    void removed(const RecordEntry& before) override { emit([&](std::string& s) { json_.removed(s, before); }); }
    void added(const RecordEntry& after) override { emit([&](std::string& s) { json_.added(s, after); }); }
    void changed(const RecordData& before, const RecordData& after, bool moved, const RecordDiff& diff) override {
        emit([&](std::string& s) { json_.changed(s, before, after, moved, diff); });
    }
    void trailingBytesDiffer(const TrailingBytes& before, const TrailingBytes& after) override {
        emit([&](std::string& s) { json_.trailingBytesDiffer(s, before, after); });
    }
    void end(bool differ) { emit([&](std::string& s) { json_.end(s, differ); }); }

private:
    // Runs one writer step on the shared string and writes what is left in it. Clearing first
    // keeps the previous piece out; reusing one string saves an allocation per finding.
    template <typename Piece>
    void emit(Piece&& piece) {
        text_.clear();
        piece(text_);
        out_.write(text_);
    }
    BufferedOutput& out_;
    const DiffOptions& options_;
    DiffJsonWriter json_;
    std::string text_;
};

void PrintError(const std::string& message) {
    std::fprintf(stderr, "brantel-report: %s\n", ErrorBoxText(message).c_str());
}

}  // namespace

// Stops at "--", after which words are operands: in "-- --diff" the second word is a file name and
// the answer is false.
bool IsDiffCommand(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--diff") return true;
    }
    return false;
}

std::optional<DiffOptions> ParseDiffOptions(const std::vector<std::string>& args, std::string& error) {
    DiffOptions options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as files, and testing for empty first keeps
        // arg[0] meaningful. After "--" even "--format" lands here.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--diff") {
        } else if (arg == "--help" || arg == "-h") {
            // Returns before the file count is checked, so --help works without files; an error in
            // an earlier argument still wins.
            options.help = true;
            return options;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string format;
            if (arg != "--format") {
                format = arg.substr(std::strlen("--format="));
            } else if (i + 1 < args.size()) {
                // Consumes the next argument as the value. With none left, format stays empty and
                // is rejected below, just as "--format=" is.
                format = args[++i];
            }
            if (format != "json" && format != "text") {
                error = "option '--format' with --diff takes text or json";
                return std::nullopt;
            }
            options.json = format == "json";
        } else {
            error = "option '" + arg + "' does not go with --diff";
            return std::nullopt;
        }
    }
    if (files.size() != 2) {
        error = "--diff needs two files, OLD and NEW";
        return std::nullopt;
    }
    options.beforePath = files[0];
    options.afterPath = files[1];
    return options;
}

int RunDiff(const DiffOptions& options) {
    BufferedOutput out(STDOUT_FILENO);
    DiffResult result;
    try {
        if (options.json) {
            JsonOutput json(out, options);
            result = CompareCollisionFiles(options.beforePath, options.afterPath, json);
            // Reached only when the comparison did not throw, since the closing piece needs its
            // verdict.
            json.end(result.differ);
        } else {
            TextOutput text(out);
            result = CompareCollisionFiles(options.beforePath, options.afterPath, text);
        }
    } catch (const Failure& failure) {
        PrintError(failure.what());
        return kExitTrouble;
    }
    // Buffered bytes may fail only here, so the verdict is not returned until they are out.
    if (!out.flush()) {
        PrintError("Stream write error");
        return kExitTrouble;
    }
    return result.differ ? kExitDiffer : kExitSame;
}

}  // namespace brantel
