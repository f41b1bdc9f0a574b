#include "ObjectIndex.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "NumberText.h"
#include "ReportText.h"
#include "TextRules.h"

namespace brantel {

ObjectName::ObjectName(std::string_view text) noexcept {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kCapacity));
    std::memcpy(bytes_.data(), text.data(), length_);
}

bool SurfaceValues::contains(std::uint32_t value) const {
    return (hasLast_ && value == last_) || seen_.count(value) != 0;
}

void SurfaceValues::add(std::uint32_t value) {
    if (hasLast_ && value == last_) return;
    last_ = value;
    hasLast_ = true;
    if (seen_.insert(value).second) values_.push_back(value);
}

bool ContainsValue(const SurfaceValues& list, std::uint32_t value) { return list.contains(value); }

void AddSurfaceValue(SurfaceValues& list, std::uint32_t value) { list.add(value); }

void SortValues(std::vector<std::uint32_t>& values) { std::sort(values.begin(), values.end()); }

void AppendSurfaceSummary(ReportText& report, SurfaceValues& values, std::string_view fileName) {
    report.AddLine("\r\n\r\n=> Surface Variation:");
    SortValues(values.values());
    std::string line(fileName);
    line += "  ";
    line.reserve(line.size() + values.values().size() * 11);
    char digits[kUnsignedTextMax];
    for (const std::uint32_t value : values.values()) {
        line += ' ';
        line.append(digits, FormatUnsigned(digits, value));
    }
    report.AddLine(line);
}

bool NameKeyLess(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ka = UpperAscii(static_cast<unsigned char>(a[i]));
        const unsigned char kb = UpperAscii(static_cast<unsigned char>(b[i]));
        if (ka != kb) return ka < kb;
    }
    return a.size() < b.size();
}

void ObjectIndex::clear() noexcept {
    ObjectsByName.clear();
    ObjectsInFileOrder.clear();
}

void ObjectIndex::AddObjectEntry(std::string_view name, std::int64_t nameLine, std::uint64_t recordOffset) {
    const ObjectEntry entry{ObjectName(name), nameLine, recordOffset, {}};
    ObjectsByName.push_back(entry);
    ObjectsInFileOrder.push_back(entry);
}

void ObjectIndex::SetFirstElementLine(Section section, std::int64_t line) noexcept {
    if (ObjectsByName.empty() || ObjectsInFileOrder.empty()) return;
    const std::int64_t delta = line - ObjectsByName.back().NameLine;
    if (delta <= 0 || delta > std::int64_t{UINT32_MAX}) return;
    ObjectsByName.back().FirstElementLineDelta[SectionNumber(section)] = static_cast<std::uint32_t>(delta);
    ObjectsInFileOrder.back().FirstElementLineDelta[SectionNumber(section)] = static_cast<std::uint32_t>(delta);
}

void ObjectIndex::FinishObjectIndex() {
    ObjectsInFileOrder = ObjectsByName;
    std::stable_sort(ObjectsByName.begin(), ObjectsByName.end(),
                     [](const ObjectEntry& a, const ObjectEntry& b) {
                         return NameKeyLess(a.Name.view(), b.Name.view());
                     });
}

}  // namespace brantel
