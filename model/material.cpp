#include "model/material.hpp"

#include <array>

namespace beam {

namespace {

// Typical room-temperature values of common wrought alloys.
constexpr std::array<NamedMaterial, 4> kNamedMaterials{{
    {"steel", "structural steel", kSteel,
     "the values beamvib has always used; nu as EN 1993-1-1, 3.2.6"},
    {"aluminium", "alloy 6061-T6", {68.9, 2700.0, 0.33},
     "ASM Handbook Vol. 2, wrought aluminium alloys"},
    {"titanium", "alloy Ti-6Al-4V", {113.8, 4430.0, 0.342},
     "ASM Handbook Vol. 2, wrought titanium alloys"},
    {"brass", "cartridge brass C26000", {110.0, 8530.0, 0.375},
     "ASM Handbook Vol. 2, wrought copper alloys"},
}};

} // namespace

std::span<const NamedMaterial> namedMaterials() { return kNamedMaterials; }

const NamedMaterial* findMaterial(std::string_view name)
{
    // The match is exact and case-sensitive: "Steel" or an empty name finds nothing and gives
    // nullptr.
    for (const NamedMaterial& named : kNamedMaterials) {
        if (named.name == name) return &named;
    }
    return nullptr;
}

} // namespace beam
