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

// Poisson's ratio of a material given by its modulus and density alone: that
// of steel, and near that of most structural metals.
inline constexpr double kDefaultPoissonRatio = 0.3;

// The material of a beam, in the units a user gives it.
struct Material {
    double modulusGpa = 0.0;  // Young's modulus E, GPa
    double densityKgM3 = 0.0; // density rho, kg/m^3
    double poissonRatio = kDefaultPoissonRatio; // nu; only the shear-deformable theory reads it
};

// The material of beamvib's beam: structural steel.
inline constexpr Material kSteel{206.0, 7900.0, 0.3};

// Young's modulus in pascals, as the model uses it: modulusGpa * 1e9 (for
// steel exactly 2.06e11).
constexpr double youngsModulusPa(const Material& material) { return material.modulusGpa * 1.0e9; }

// Whether both constants are positive finite numbers.
constexpr bool materialIsSound(const Material& material)
{
    return positiveFinite(material.modulusGpa) && positiveFinite(material.densityKgM3);
}

// Whether Poisson's ratio gives a shear modulus G = E / (2 (1 + nu)) of a
// stable isotropic solid: -1 < nu <= 0.5 (NaN is not).
constexpr bool poissonRatioIsSound(double nu) { return nu > -1.0 && nu <= 0.5; }

// A material with a name, as the programs offer them.
struct NamedMaterial {
    std::string_view name;        // as given on a command line: "steel"
    std::string_view description; // "structural steel"
    Material material;
    std::string_view source;      // where the values (E, rho and nu) come from
};

// steel (beamvib's own), aluminium, titanium and brass, in that order.
std::span<const NamedMaterial> namedMaterials();

// The named material of that name, or nullptr.
const NamedMaterial* findMaterial(std::string_view name);

} // namespace beam
