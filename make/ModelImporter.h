#pragma once

#include <string>

#include "base/WorkControl.h"
#include "make/MadeRecord.h"
#include "make/ModelImport.h"

// What the model import module offers: the import library and its codecs are
// several megabytes resident in every process that links them, so they are
// loaded only when a model is first asked about.
namespace brantel {

inline constexpr int kModelImporterVersion = 1;
// The module's one exported symbol: extern "C" const ModelImporter* NAME().
inline constexpr const char* kModelImporterEntry = "brantel_model_importer";

// Built by the same compiler from the same sources as its callers, so C++
// types may cross; `version` guards against a module left from another build.
struct ModelImporter {
    int version;
    void (*importModel)(const std::string& path, const ModelOptions& options, RecordTarget& target,
                        MakeMessages& messages, WorkControl* control);
};

}  // namespace brantel
