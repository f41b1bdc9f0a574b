/*
 * Builds a Problem that carries a record's index, offset and header name beside the given text,
 * and turns a Problem into the line a MakeFailure carries.
 */
#include "make/MadeRecord.h"

namespace brantel {

Problem RecordProblem(const MadeRecord& made, std::uint64_t offset, std::string where, std::string text) {
    Problem p;
    p.offset = offset;
    p.record = made.index;
    p.recordOffset = made.inputOffset;
    p.name = std::string(made.record.header.nameText());
    p.where = std::move(where);
    p.text = std::move(text);
    return p;
}

MakeFailure::MakeFailure(std::string_view file, const Problem& problem) : Failure(ProblemLine(file, problem)) {}

}  // namespace brantel
