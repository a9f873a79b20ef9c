/*
 * Three floats as a plain value, zero unless given otherwise.
 */
#pragma once

struct ofVec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    ofVec3f() = default;
    ofVec3f(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
};
