/*
 * Holds a colour as four channels of one type, with bytes and floats as the two aliases. limit()
 * ties them together: it supplies the default alpha, the scale for conversions and the full
 * channels of the named constants.
 */
#pragma once
#include <limits>

template <typename ChannelType>
struct ofColor_ {
    // The value of a fully saturated channel: 255 for bytes, 1 for floats.
    static constexpr float limit() {
        // Converting multiplies by the target's limit and divides by the source's, so byte 255
        // gives float 1.0, while float 0.5 gives 127.5, cut to byte 127. Nothing is clamped:
        // floats must lie within 0 to 1.
        return std::numeric_limits<ChannelType>::is_integer ? float(std::numeric_limits<ChannelType>::max()) : 1.0f;
    }

    // A default-made colour is all zeros, alpha included, unlike `black`, whose alpha is full.
    ChannelType r{}, g{}, b{}, a{};

    constexpr ofColor_() = default;
    constexpr ofColor_(ChannelType red, ChannelType green, ChannelType blue, ChannelType alpha = ChannelType(limit()))
        : r(red), g(green), b(blue), a(alpha) {}

    // Converts between channel types by scaling through the two limits.
    template <typename Other>
    explicit ofColor_(const ofColor_<Other>& other)
        : r(ChannelType(other.r * limit() / ofColor_<Other>::limit())),
          g(ChannelType(other.g * limit() / ofColor_<Other>::limit())),
          b(ChannelType(other.b * limit() / ofColor_<Other>::limit())),
          a(ChannelType(other.a * limit() / ofColor_<Other>::limit())) {}

    // Exact on floats too, so a colour converted to bytes and back may differ.
    bool operator==(const ofColor_& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    static const ofColor_ black;
    static const ofColor_ white;
    static const ofColor_ yellow;
};

// Being templates, these definitions may stand in a header that several sources include.
template <typename ChannelType>
const ofColor_<ChannelType> ofColor_<ChannelType>::black{0, 0, 0, ChannelType(ofColor_<ChannelType>::limit())};
template <typename ChannelType>
const ofColor_<ChannelType> ofColor_<ChannelType>::white{
    ChannelType(ofColor_<ChannelType>::limit()), ChannelType(ofColor_<ChannelType>::limit()),
    ChannelType(ofColor_<ChannelType>::limit()), ChannelType(ofColor_<ChannelType>::limit())};
// Red and green full, blue zero: 255, 255, 0 in bytes.
template <typename ChannelType>
const ofColor_<ChannelType> ofColor_<ChannelType>::yellow{ChannelType(ofColor_<ChannelType>::limit()),
                                                          ChannelType(ofColor_<ChannelType>::limit()), 0,
                                                          ChannelType(ofColor_<ChannelType>::limit())};

using ofColor = ofColor_<unsigned char>;
using ofFloatColor = ofColor_<float>;
