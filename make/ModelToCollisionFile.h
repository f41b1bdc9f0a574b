#pragma once

#include <cstdint>
#include <string>

#include "base/WorkControl.h"
#include "make/MadeRecord.h"

namespace brantel {

struct ConvertedModel {
    std::uint64_t records = 0;
    std::uint64_t elements = 0;  // spheres, boxes and faces of all records
};

// `model` written to `output` as `brantel-make -o OUTPUT MODEL` writes it with
// its default options: the same import, computed headers and safe
// replacement. `control` hears the progress and may end the work early.
// Throws MakeFailure or Failure; `output` is then as it was.
ConvertedModel WriteModelAsCollisionFile(const std::string& model, const std::string& output, MakeMessages& messages,
                                         WorkControl* control = nullptr);

}  // namespace brantel
