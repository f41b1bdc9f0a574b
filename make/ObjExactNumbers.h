#pragma once

#include <string>
#include <unordered_map>

#include "format/CollisionFormat.h"

namespace brantel {

// The import library reads OBJ numbers with a fast reader that is not
// correctly rounded: a shortest float text may come back one unit off. This
// reads the "v" lines of an OBJ file again, each number both ways, and keeps
// for every value the library got wrong the value the text names, so that
// the vertices can be put right. A wrong value that is also some other
// number's right value is left alone, as there is no telling them apart.
class ObjExactNumbers {
public:
    // Reads `path`; an unreadable file gives no corrections.
    static ObjExactNumbers Read(const std::string& path);

    // The float the text named, for a value as the library read it.
    FloatBits exact(FloatBits asRead) const {
        const auto at = corrections_.find(asRead);
        return at == corrections_.end() ? asRead : at->second;
    }
    std::size_t size() const noexcept { return corrections_.size(); }

private:
    std::unordered_map<FloatBits, FloatBits> corrections_;
};

}  // namespace brantel
