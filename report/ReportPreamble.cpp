/*
 * Writes the file's size and the object count, with its label in the language given, as chained
 * pieces of a report entry.
 */
#include "report/ReportPreamble.h"

#include "locale/MessageCatalogue.h"

namespace brantel {

void AppendFileSizeLine(ReportEntry& entry, std::uint64_t fileSize) {
    entry.signedText(static_cast<std::int64_t>(fileSize)).text(" Byte");
}

void AppendObjectCountLine(ReportEntry& entry, std::int32_t records, int languageIndex) {
    entry.signedText(records).text(" ").text(MessageCatalogue(Msg::LabelObjectCount, languageIndex));
}

}  // namespace brantel
