#pragma once

#include <limits>
#include <span>
#include <string_view>

namespace beam {

// Whether a value can stand for a physical size: a number above zero that
// is finite. Written so that NaN fails: it is never greater than 0.
constexpr bool positiveFinite(double value)
{
    return value > 0.0 && value <= std::numeric_limits<double>::max();
}

// The material of a beam, in the units a user gives it.
struct Material {
    double modulusGpa = 0.0;  // Young's modulus E, GPa
    double densityKgM3 = 0.0; // density rho, kg/m^3
};

// The material of beamvib's beam: structural steel.
inline constexpr Material kSteel{206.0, 7900.0};

// Young's modulus in pascals, as the model uses it: modulusGpa * 1e9 (for
// steel exactly 2.06e11).
constexpr double youngsModulusPa(const Material& material) { return material.modulusGpa * 1.0e9; }

// Whether both constants are positive finite numbers.
constexpr bool materialIsSound(const Material& material)
{
    return positiveFinite(material.modulusGpa) && positiveFinite(material.densityKgM3);
}

// A material with a name, as the programs offer them.
struct NamedMaterial {
    std::string_view name;        // as given on a command line: "steel"
    std::string_view description; // "structural steel"
    Material material;
    std::string_view source;      // where the values come from
};

// steel (beamvib's own), aluminium, titanium and brass, in that order.
std::span<const NamedMaterial> namedMaterials();

// The named material of that name, or nullptr.
const NamedMaterial* findMaterial(std::string_view name);

} // namespace beam
