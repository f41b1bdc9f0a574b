// A model import module left from another build: its version is not ours.
#include "make/ModelImporter.h"

extern "C" __attribute__((visibility("default"))) const brantel::ModelImporter* brantel_model_importer() {
    static const brantel::ModelImporter other{brantel::kModelImporterVersion + 1, nullptr};
    return &other;
}
