#include "tests/timoshenko_reference.hpp"

#include <cmath>
#include <complex>
#include <functional>

namespace beam {

namespace {

using State = std::array<double, 16>; // 4 x 4, row-major

State multiply(const State& a, const State& b)
{
    State c{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
            c[4 * i + j] = sum;
        }
    }
    return c;
}

// exp(a) by scaling, a Taylor series of 30 terms and squaring.
State exponential(State a)
{
    double norm = 0.0;
    for (const double v : a) norm = std::fmax(norm, std::fabs(v));
    int squarings = 0;
    while (norm > 0.1) {
        norm /= 2.0;
        ++squarings;
    }
    const double scale = std::ldexp(1.0, -squarings);
    for (double& v : a) v *= scale;
    State sum{};
    State term{};
    for (int i = 0; i < 4; ++i) sum[5 * i] = term[5 * i] = 1.0;
    for (int n = 1; n <= 30; ++n) {
        term = multiply(term, a);
        for (double& v : term) v /= n;
        for (int i = 0; i < 16; ++i) sum[i] += term[i];
    }
    for (int i = 0; i < squarings; ++i) sum = multiply(sum, sum);
    return sum;
}

// The roots of f on (0, upper] in order, as many as `count`: sign changes
// on a scan of `steps` equal steps of sqrt(x), each bisected to the last bit.
std::vector<double> roots(const std::function<double(double)>& f, double upper, int steps, int count)
{
    std::vector<double> found;
    const double top = std::sqrt(upper);
    double a = top / steps;
    double fa = f(a * a);
    for (int i = 2; i <= steps && static_cast<int>(found.size()) < count; ++i) {
        const double b = top * i / steps;
        const double fb = f(b * b);
        if ((fa < 0.0) != (fb < 0.0)) {
            double lo = a * a;
            double hi = b * b;
            double flo = fa;
            for (int n = 0; n < 200; ++n) {
                const double mid = 0.5 * (lo + hi);
                if (mid <= lo || mid >= hi) break;
                const double fm = f(mid);
                if ((fm < 0.0) == (flo < 0.0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            found.push_back(0.5 * (lo + hi));
        }
        a = b;
        fa = fb;
    }
    return found;
}

constexpr double kTwoPi = 6.283185307179586;

} // namespace

UniformTimoshenko rectangularSection(double width, double thickness, const Material& material)
{
    const double e = material.modulusGpa * 1e9;
    const double g = e / (2.0 * (1.0 + material.poissonRatio));
    const double b = width;
    const double h = thickness;
    UniformTimoshenko s;
    s.bendingStiffness = e * b * h * h * h / 12.0;
    s.massPerLength = material.densityKgM3 * b * h;
    s.rotaryPerLength = material.densityKgM3 * b * h * h * h / 12.0;
    s.shearStiffness = 5.0 / 6.0 * g * b * h;
    return s;
}

std::vector<double> huangFrequencies(const UniformTimoshenko& beam, int count)
{
    const double length = beam.length;
    const double r2 = beam.rotaryPerLength / (beam.massPerLength * length * length);
    const double s2 = beam.bendingStiffness / (beam.shearStiffness * length * length);
    const auto equation = [&](double b) {
        using C = std::complex<double>;
        const C root = std::sqrt(C((r2 - s2) * (r2 - s2) + 4.0 / (b * b)));
        const C alpha = std::sqrt((-(r2 + s2) + root) / 2.0);
        const C beta = std::sqrt(((r2 + s2) + root) / 2.0);
        const C value = 2.0 + (b * b * (r2 - s2) * (r2 - s2) + 2.0) * std::cosh(b * alpha) * std::cos(b * beta) -
                        b * (r2 + s2) / std::sqrt(C(1.0 - b * b * r2 * s2)) * std::sinh(b * alpha) *
                            std::sin(b * beta);
        return value.real();
    };
    // b runs to the (n + 1)-th root of the slender beam, (n + 1/2)^2 pi^2.
    const double upper = std::pow((count + 0.5) * 3.141592653589793, 2.0);
    std::vector<double> found = roots(equation, upper, 20000, count);
    const double scale = std::sqrt(beam.bendingStiffness / (beam.massPerLength * std::pow(length, 4.0)));
    for (double& b : found) b = b * scale / kTwoPi;
    return found;
}

std::vector<double> transferFrequencies(const SteppedTimoshenko& beam, int count)
{
    const double length = beam.length;
    const UniformTimoshenko& root = beam.segments.front();
    const double ei0 = root.bendingStiffness;
    const double rhoA0 = root.massPerLength;
    const double segment = 1.0 / static_cast<double>(beam.segments.size()); // in x / L
    // Omega = omega^2 rho A0 L^4 / (E I0); dimensionless state (w / L, psi,
    // M L / (E I0), V L^2 / (E I0)).
    const auto determinant = [&](double omegaHat) {
        const double omega2 = omegaHat * ei0 / (rhoA0 * std::pow(length, 4.0));
        State total{};
        for (int i = 0; i < 4; ++i) total[5 * i] = 1.0;
        for (const UniformTimoshenko& s : beam.segments) {
            State a{};
            a[4 * 0 + 1] = 1.0;
            a[4 * 0 + 3] = ei0 / (s.shearStiffness * length * length);
            a[4 * 1 + 2] = ei0 / s.bendingStiffness;
            a[4 * 2 + 1] = -s.rotaryPerLength * omega2 * length * length / ei0;
            a[4 * 2 + 3] = -1.0;
            a[4 * 3 + 0] = -s.massPerLength * omega2 * std::pow(length, 4.0) / ei0;
            for (double& v : a) v *= segment;
            total = multiply(exponential(a), total);
        }
        // Clamped: the state at x = 0 is (0, 0, M0, V0). At the tip, M = 0
        // and V = m_tip omega^2 w (the mass's inertia), in the same units.
        const double tip = beam.tipMass * omega2 * length * length * length / ei0;
        const double m3 = total[4 * 2 + 2], m4 = total[4 * 2 + 3];
        const double v3 = total[4 * 3 + 2] - tip * total[4 * 0 + 2];
        const double v4 = total[4 * 3 + 3] - tip * total[4 * 0 + 3];
        return m3 * v4 - m4 * v3;
    };
    // Omega = b^2 runs to sixteen times the (n + 1)-th root of the uniform
    // slender beam, b = (n + 1/2)^2 pi^2: a stepped profile moves the roots,
    // shear and rotary inertia only lower them.
    const double upper = std::pow((count + 0.5) * 3.141592653589793, 4.0) * 16.0;
    std::vector<double> found = roots(determinant, upper, 40000, count);
    const double scale = std::sqrt(ei0 / (rhoA0 * std::pow(length, 4.0)));
    for (double& omegaHat : found) omegaHat = std::sqrt(omegaHat) * scale / kTwoPi;
    return found;
}

double tipDeflection(const SteppedTimoshenko& beam, double load)
{
    const double segment = beam.length / static_cast<double>(beam.segments.size());
    double deflection = 0.0;
    for (std::size_t j = 0; j < beam.segments.size(); ++j) {
        // Over x0 .. x1: integral of P (L - x)^2 / (E I) dx + P / (kappa G A) dx.
        const double near = beam.length - static_cast<double>(j) * segment; // L - x0
        const double far = near - segment;                                  // L - x1
        const UniformTimoshenko& s = beam.segments[j];
        deflection += load * (near * near * near - far * far * far) / (3.0 * s.bendingStiffness);
        deflection += load * segment / s.shearStiffness;
    }
    return deflection;
}

} // namespace beam
