/*
 * Holds a transform for column vectors and extends it by multiplying on the right, so the newest
 * operation reaches a vertex first. A new matrix is the identity, and frustum() and rotate() rely
 * on that by setting only the elements that differ. translate() and scale() update just the
 * columns they affect, while rotate() builds a second matrix and goes through product().
 */
#pragma once
// Kit-internal: 4 x 4 float matrices, column-major as GL takes them. Each operation is
// computed as OpenGL's fixed function does it (Mesa's order of products and sums), so
// the ES 2 path places every vertex where the ES 1 path does, to the last bit.
#include "ofPrivate.h"

#include <array>
#include <cmath>

namespace ofkit OF_KIT_PRIVATE {

struct ofMatrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Columns lie one after another, so the translation in column 3 sits in m[12] to m[14].
    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }

    static ofMatrix4 product(const ofMatrix4& a, const ofMatrix4& b) {
        ofMatrix4 p;
        for (int row = 0; row < 4; ++row) {
            const float a0 = a.at(row, 0), a1 = a.at(row, 1), a2 = a.at(row, 2), a3 = a.at(row, 3);
            for (int column = 0; column < 4; ++column) {
                p.at(row, column) = a0 * b.at(0, column) + a1 * b.at(1, column) + a2 * b.at(2, column) +
                                    a3 * b.at(3, column);
            }
        }
        return p;
    }

    static ofMatrix4 frustum(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
        ofMatrix4 f;
        // Opposite planes must differ, since their distance is the divisor here and below.
        f.at(0, 0) = (2.0f * nearPlane) / (right - left);
        f.at(0, 2) = (right + left) / (right - left);
        f.at(1, 1) = (2.0f * nearPlane) / (top - bottom);
        f.at(1, 2) = (top + bottom) / (top - bottom);
        f.at(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
        f.at(2, 3) = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
        // This makes w equal to -z, so a point 500 in front of the eye, at z = -500, is divided by
        // 500.
        f.at(3, 2) = -1.0f;
        // The identity's 1 has to go, or w would be 1 - z.
        f.at(3, 3) = 0.0f;
        return f;
    }

    void translate(float x, float y, float z) {
        // Only the last column changes. After scale(2, 2, 2) on an identity, translate(5, 0, 0)
        // adds 2 * 5 = 10 to m[12].
        for (int row = 0; row < 4; ++row) m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    }

    void scale(float x, float y, float z) {
        for (int row = 0; row < 4; ++row) {
            m[row] *= x;
            m[4 + row] *= y;
            m[8 + row] *= z;
        }
    }

    // About the axis (x, y, z); the axis-aligned cases exactly, as GL has them.
    void rotate(float degrees, float x, float y, float z) {
        const float s = std::sin(static_cast<float>(degrees * M_PI / 180.0));
        const float c = std::cos(static_cast<float>(degrees * M_PI / 180.0));
        ofMatrix4 r;
        // Only the sign of the axis component matters in these cases, so z = 5 turns as z = 1
        // does, and z = -1 turns the other way. For 90 degrees about +z, s is 1 and (1, 0, 0) goes
        // to (0, 1, 0).
        if (x == 0.0f && y == 0.0f && z != 0.0f) {
            r.at(0, 0) = c;
            r.at(1, 1) = c;
            r.at(0, 1) = z < 0.0f ? s : -s;
            r.at(1, 0) = z < 0.0f ? -s : s;
        } else if (x == 0.0f && z == 0.0f && y != 0.0f) {
            r.at(0, 0) = c;
            r.at(2, 2) = c;
            r.at(0, 2) = y < 0.0f ? -s : s;
            r.at(2, 0) = y < 0.0f ? s : -s;
        } else if (y == 0.0f && z == 0.0f && x != 0.0f) {
            r.at(1, 1) = c;
            r.at(2, 2) = c;
            r.at(1, 2) = x < 0.0f ? s : -s;
            r.at(2, 1) = x < 0.0f ? -s : s;
        } else {
            // An all-zero axis lands here too, since each case above needs one component that is
            // not zero; the length check must therefore come before the divisions.
            const float length = std::sqrt(x * x + y * y + z * z);
            if (length <= 1.0e-4f) return;  // no axis: GL leaves the matrix as it is
            x /= length;
            y /= length;
            z /= length;
            const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
            const float xs = x * s, ys = y * s, zs = z * s, oneMinusCos = 1.0f - c;
            r.at(0, 0) = (oneMinusCos * xx) + c;
            r.at(0, 1) = (oneMinusCos * xy) - zs;
            r.at(0, 2) = (oneMinusCos * zx) + ys;
            r.at(1, 0) = (oneMinusCos * xy) + zs;
            r.at(1, 1) = (oneMinusCos * yy) + c;
            r.at(1, 2) = (oneMinusCos * yz) - xs;
            r.at(2, 0) = (oneMinusCos * zx) - ys;
            r.at(2, 1) = (oneMinusCos * yz) + xs;
            r.at(2, 2) = (oneMinusCos * zz) + c;
        }
        *this = product(*this, r);
    }
};

}  // namespace ofkit
