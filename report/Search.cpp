#include "report/Search.h"

#include <optional>
#include <string>

#include "base/TextRules.h"

namespace brantel {

void SelectObjectLines(ReportText& report, std::int64_t nameLine) {
    // A line that does not exist reads as empty and is not replaced.
    const auto header = static_cast<std::size_t>(nameLine - 1);
    const std::string_view headerText = report.GetLine(header);
    const std::size_t headerLength = headerText.size();
    // Replacing the line by itself puts the caret at its end and scrolls there.
    report.ReplaceLine(header, std::string(headerText));
    const std::uint64_t caret = report.SelectionStart();
    report.SetSelectionStart(caret >= headerLength ? caret - headerLength : 0);
    report.SetSelectionLength(headerLength + 2 + report.GetLine(header + 1).size());
}

SearchStep FindNextMatch(Session& session) {
    SearchState& search = session.search;
    if (IsBlank(search.SearchText)) return SearchStep::NothingToFind;
    const std::string_view needle = search.SearchText;
    if (search.SearchPos < 0) search.SearchPos = 0;

    if (!search.SearchInNames) {
        const std::optional<TextOffset> found =
            session.report.FindIgnoringAsciiCase(needle, static_cast<TextOffset>(search.SearchPos));
        if (!found) return SearchStep::NotFound;
        const TextOffset at = *found;
        // The next step begins two characters on, not after the match.
        search.SearchPos = static_cast<std::int64_t>(at) + 2;
        session.report.SetSelectionStart(at);
        session.report.SetSelectionLength(needle.size());
        return SearchStep::Found;
    }

    const auto& entries = session.objects.ObjectsInFileOrder;
    while (static_cast<std::size_t>(search.SearchPos) < entries.size()) {
        const ObjectEntry& entry = entries[static_cast<std::size_t>(search.SearchPos)];
        ++search.SearchPos;
        if (ContainsIgnoringAsciiCase(entry.Name.view(), needle)) {
            SelectObjectLines(session.report, entry.NameLine);
            return SearchStep::Found;
        }
    }
    return SearchStep::NotFound;
}

void RestartSearch(Session& session) {
    session.report.SetSelectionStart(0);
    session.report.SetSelectionLength(0);
    session.search.SearchPos = 0;
}

}  // namespace brantel
