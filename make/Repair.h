#pragma once

#include <string_view>

#include "make/MadeRecord.h"

namespace brantel {

// Mends what the checker finds in one record, reporting each change as a
// warning in the checker's line style:
// - faces with a corner beyond the vertex count, on a non-finite vertex, or
//   with no area are dropped; vertices no face uses and non-finite ones are
//   dropped and the faces renumbered;
// - a sphere's negative radius is made positive, a box's corners are swapped
//   on each axis where the minimum lies above the maximum; non-finite ones
//   are dropped;
// - the header's box and sphere are widened to hold every element, never
//   narrowed (a header that holds everything keeps its bytes); non-finite
//   ones are computed anew;
// - counts are set to the elements kept, the size field to the record's
//   length less 8, a non-zero unknownValue to 0.
// A record with nothing to mend is left exactly as it is.
void RepairRecord(MadeRecord& made, std::string_view file, MakeMessages& messages);

}  // namespace brantel
