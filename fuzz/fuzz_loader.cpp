// The loader on arbitrary files. The first input byte chooses the host's
// options and what "the user" does during the load; the rest is the file,
// written to a file of its own so that FileReader reads it like any other path.
//
//   bit 0..2  hide vertices/faces, boxes, spheres     bit 3  surface summary
//   bit 4     German                                  bit 5  decimal comma
//   bit 6..7  0 nothing, 1 options toggled at every pump, 2 report cleared at
//             the second pump, 3 stop requested at the second pump
//
// Every input is decoded; the load itself is left out for the few whose report
// would end in a long tail of missing-element lines (a huge count in a cut
// file): each costs a tenth of a second here, repeats one line, and would
// drag the fuzzer down to a dozen inputs per second. The loader tests cover
// that tail and its cap.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/CollisionDecoder.h"
#include "report/CollisionLoader.h"
#include "format/FileReader.h"
#include "locale/MessageCatalogue.h"
#include "base/Paths.h"

namespace {

using brantel::LoadOutcome;
using brantel::ReportText;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_loader: invariant broken: %s\n", what);
        std::abort();
    }
}

enum class Interference { None, ToggleOptions, ClearReport, Stop };

brantel::SectionOptions OptionsOf(std::uint8_t control) {
    brantel::SectionOptions options;
    options.showVertexFace = (control & 1) == 0;
    options.showBoxes = (control & 2) == 0;
    options.showSpheres = (control & 4) == 0;
    options.surfaceSummary = (control & 8) != 0;
    return options;
}

class FuzzHost final : public brantel::LoadHost {
public:
    FuzzHost(std::uint8_t control, brantel::Session& session) : session_(session), options_(OptionsOf(control)) {
        language_ = (control & 16) != 0 ? brantel::kGerman : brantel::kEnglish;
        separator_ = (control & 32) != 0 ? ',' : '.';
        interference_ = static_cast<Interference>(control >> 6);
    }

    brantel::SectionOptions sectionOptions() override { return options_; }
    int languageIndex() override { return language_; }
    char decimalSeparator() override { return separator_; }
    void progressStart(std::uint64_t fileSize) override {
        progressMax_ = fileSize;
        lastProgress_ = 0;
    }
    void progressPosition(std::uint64_t position) override {
        // Forward only; past the end only when a skipped section overshoots it.
        Require(position >= lastProgress_, "progress went back");
        lastProgress_ = position;
    }
    void processEvents() override {
        ++pumps_;
        switch (interference_) {
            case Interference::None:
                break;
            case Interference::ToggleOptions:
                options_.showSpheres = !options_.showSpheres;
                options_.showVertexFace = (pumps_ & 2) != 0;
                options_.surfaceSummary = !options_.surfaceSummary;
                language_ = 1 - language_;
                separator_ = separator_ == '.' ? ',' : '.';
                break;
            case Interference::ClearReport:
                if (pumps_ == 2) {
                    session_.report.ClearText();
                    session_.objects.clear();
                }
                break;
            case Interference::Stop:
                break;
        }
    }
    void warn(std::string_view message) override {
        Require(message.find("\r\nUnknown value is not 0 but ") != std::string_view::npos, "warning text");
        ++warnings_;
    }
    bool stopRequested() override { return interference_ == Interference::Stop && pumps_ >= 2; }

    Interference interference() const { return interference_; }
    brantel::SectionOptions options() const { return options_; }
    int language() const { return language_; }
    std::uint64_t progressMax() const { return progressMax_; }

private:
    brantel::Session& session_;
    brantel::SectionOptions options_;
    int language_ = brantel::kEnglish;
    char separator_ = '.';
    Interference interference_ = Interference::None;
    int pumps_ = 0;
    int warnings_ = 0;
    std::uint64_t progressMax_ = 0;
    std::uint64_t lastProgress_ = 0;
};

// The line structure worked out from the bytes alone, against the index.
void CheckLineIndex(const ReportText& report) {
    const std::string text = report.WholeText();
    std::vector<std::uint64_t> starts{0};
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            starts.push_back(i + 2);
            ++i;
        }
    }
    Require(report.pieceCount() == starts.size(), "piece count");
    for (std::size_t i = 0; i < starts.size(); ++i) {
        Require(report.lineStart(i) == starts[i], "piece start");
        const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] - 2 : text.size();
        Require(report.lineLength(i) == end - starts[i], "piece length");
        Require(report.lineOfOffset(starts[i]) == i, "piece at its start");
        if (i > 0)
            Require(report.lineOfOffset(starts[i] - 1) == i - 1, "a CR LF belongs to the piece before");
    }
    // Backwards, so that no lookup can lean on the one before it.
    for (std::size_t i = starts.size(); i-- > 0;)
        Require(report.lineStart(i) == starts[i], "piece start, backwards");
    const bool lastEmpty = starts.back() == text.size();
    Require(report.LineCount() == starts.size() - (lastEmpty ? 1 : 0), "LineCount");
    Require(report.GetLine(report.LineCount() + 1).empty(), "line past the end");
}

void CheckObjectLists(const brantel::ObjectIndex& objects) {
    const auto& byName = objects.ObjectsByName;
    const auto& inFile = objects.ObjectsInFileOrder;
    Require(byName.size() == inFile.size(), "list sizes");
    for (std::size_t i = 1; i < byName.size(); ++i) {
        const auto& a = byName[i - 1];
        const auto& b = byName[i];
        Require(!brantel::NameKeyLess(b.Name.view(), a.Name.view()), "names sorted");
        if (!brantel::NameKeyLess(a.Name.view(), b.Name.view())) {
            Require(a.NameLine < b.NameLine, "equal names keep file order");
        }
    }
    // The same entries in both lists.
    std::vector<std::int64_t> a, b;
    for (const auto& e : byName) a.push_back(e.NameLine);
    for (const auto& e : inFile) b.push_back(e.NameLine);
    std::sort(a.begin(), a.end());
    Require(a == b, "file order ascends and holds the same entries");
}

std::string Text(std::string_view s) { return std::string(s); }

void CheckUndisturbedReport(const brantel::Session& session, const brantel::LoadResult& result,
                            const FuzzHost& host, const std::string& path, std::size_t fileSize) {
    const ReportText& report = session.report;
    const auto& inFile = session.objects.ObjectsInFileOrder;
    Require(inFile.size() == static_cast<std::size_t>(result.records), "one entry per record");
    Require(report.lineText(0) == path, "first line is the path");
    Require(report.lineText(1) == std::to_string(fileSize) + " Byte", "size line");
    Require(host.progressMax() == fileSize, "progress range");
    const int language = host.language();
    Require(report.lineText(2) == std::to_string(result.records) + " " +
                                      Text(brantel::MessageCatalogue(brantel::Msg::LabelObjectCount, language)),
            "count line");
    for (std::size_t k = 0; k < inFile.size(); ++k) {
        const auto line = static_cast<std::size_t>(inFile[k].NameLine);
        Require(line >= 1 && line < report.LineCount(), "NameLine in range");
        // A name may hold CR LF itself: compare from the line start on.
        const std::string name = "Name: " + Text(inFile[k].Name.view());
        Require(report.TextRange(report.lineStart(line), name.size()) == name, "NameLine points at its name");
        const std::string header = std::to_string(k + 1) + ". COLL (";
        Require(report.lineText(line - 1).starts_with(header), "header line before the name");
        Require(report.lineText(line - 1).ends_with(" + 8 Byte)"), "header line ends");
    }
    if (result.outcome == LoadOutcome::StoppedAtBadRecord) {
        const std::string_view last = report.lineText(report.LineCount() - 1);
        Require(last == brantel::MessageCatalogue(brantel::Msg::ErrReadCollision, language) ||
                    last == brantel::MessageCatalogue(brantel::Msg::ErrNoCollisionData, language),
                "a bad record ends the report with its error line");
    }
    const auto options = host.options();
    const bool summary = result.outcome == LoadOutcome::Complete && options.surfaceSummary &&
                         options.showBoxes && options.showSpheres && options.showVertexFace;
    const std::string name = Text(brantel::FileNameOf(path));
    const std::string_view last = report.lineText(report.LineCount() - 1);
    if (summary) {
        Require(report.lineText(report.LineCount() - 2) == "=> Surface Variation:", "summary heading");
        Require(last.starts_with(name + "  "), "summary line");
        // Distinct and ascending.
        std::string_view rest = last.substr(name.size() + 2);
        std::uint64_t previous = 0;
        bool first = true;
        while (!rest.empty()) {
            Require(rest[0] == ' ', "value separator");
            rest.remove_prefix(1);
            const std::size_t end = std::min(rest.find(' '), rest.size());
            const std::uint64_t value = std::stoull(std::string(rest.substr(0, end)));
            Require(value <= 0xFFFFFFFFu && (first || value > previous), "values ascend");
            previous = value;
            first = false;
            rest.remove_prefix(end);
        }
    }
}

// The missing-element lines a load with these options would write, by the
// same decoding of the same bytes.
class MissingLineCount final : public brantel::RecordConsumer {
public:
    explicit MissingLineCount(brantel::SectionOptions options) : options_(options) {}
    void recordStart(const brantel::RecordStart&) override {}
    bool showSection(brantel::Section section) override {
        switch (section) {
            case brantel::Section::Spheres: return options_.showSpheres;
            case brantel::Section::Boxes: return options_.showBoxes;
            case brantel::Section::Vertices:
            case brantel::Section::Faces: return options_.showVertexFace;
        }
        return true;
    }
    void missingElements(brantel::Section, std::uint32_t, std::uint32_t count) override {
        lines += std::min(count, brantel::kMaxMissingElementLines);
    }
    std::uint64_t lines = 0;

private:
    brantel::SectionOptions options_;
};

constexpr std::uint64_t kMaxMissingLinesLoaded = 2000;

// The input as a file of its own, closed: a file someone holds open for
// writing cannot be leased, and the second load keeps element runs by
// reference to it where it can.
const std::string& InputPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/brantel-fuzz-loader-" +
               std::to_string(::getpid()) + ".col";
    }();
    return path;
}

std::string InputFile(const std::uint8_t* data, std::size_t size) {
    const std::string& path = InputPath();
    static const bool removedAtExit = std::atexit([] { ::unlink(InputPath().c_str()); }) == 0;
    static_cast<void>(removedAtExit);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    Require(fd >= 0, "open the input file");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        Require(n > 0, "write the input file");
        written += static_cast<std::size_t>(n);
    }
    Require(::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::close(fd) == 0, "end the input file");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::string path = InputFile(data + 1, size - 1);

    {
        MissingLineCount missing(OptionsOf(control));
        brantel::FileReader reader(std::vector<unsigned char>(data + 1, data + size));
        brantel::WalkRules rules;
        rules.headerSignallingNaNEndsWalk = true;
        brantel::DecodeRecords(reader, missing, rules);
        if (missing.lines > kMaxMissingLinesLoaded) return -1;  // not kept in the corpus either
    }

    auto session = std::make_unique<brantel::Session>();
    FuzzHost host(control, *session);
    brantel::LoadResult result;
    try {
        result = brantel::LoadCollisionFile(*session, path, host);
    } catch (...) {
        Require(false, "the loader threw");
    }

    Require(!session->loading, "loading flag reset");
    Require(!session->report.InBatch(), "batch closed");
    Require(result.outcome != LoadOutcome::Stopped || host.interference() == Interference::Stop, "stopped unasked");
    Require(result.outcome != LoadOutcome::Failed || result.failure == "Stream read error" ||
                result.failure == "Invalid floating point operation",
            "failure message");
    Require(session->report.SelectionStart() == 0 && session->report.SelectionLength() == 0, "selection at 0");
    CheckLineIndex(session->report);
    CheckObjectLists(session->objects);
    if (host.interference() != Interference::ClearReport) {
        CheckUndisturbedReport(*session, result, host, path, size - 1);
    }

    // A second load into the same session, on threads that keep long runs of
    // element lines by reference, gives the same report. Reports with the
    // long tail of missing-element lines are left out: they would halve the
    // speed and have nothing a short report lacks.
    if (host.interference() == Interference::None && session->report.size() < (1u << 20)) {
        const std::string first(session->report.WholeText());
        FuzzHost again(control, *session);
        brantel::LoadThreading threads;
        threads.threads = 2;
        threads.fromBytes = 0;
        const brantel::LoadResult second = brantel::LoadCollisionFile(*session, path, path, again, threads);
        Require(second.outcome == result.outcome && second.records == result.records, "second outcome");
        Require(session->report.WholeText() == first, "the threads' load gives the same text");
        CheckLineIndex(session->report);
    }
    return 0;
}
