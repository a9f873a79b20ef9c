#pragma once
// Fixed-function drawing on the current GL context (main thread only).
#include "ofColor.h"

#include <string>

void ofPushMatrix();
void ofPopMatrix();
void ofTranslate(float x, float y, float z = 0.0f);
void ofScale(float x, float y, float z = 1.0f);
// Rotation by `degrees` about the axis (x, y, z).
void ofRotateDeg(float degrees, float x, float y, float z);

void ofSetColor(int r, int g, int b, int a = 255);
void ofSetColor(const ofColor& color);
ofColor ofGetCurrentColor();

void ofBackground(int r, int g, int b, int a = 255);
ofColor ofGetBackgroundColor();

void ofEnableAlphaBlending();
void ofDisableAlphaBlending();

void ofDrawRectangle(float x, float y, float w, float h);

// Text in the kit's 8 x 14 bitmap font; y is the baseline, cells reach from y - 11 to y + 3.
void ofDrawBitmapString(const std::string& text, float x, float y);
// A filled box from (x - 4, y - 14) to (x + 8n + 4, y + 6) behind the text; colour and
// blending are restored afterwards.
void ofDrawBitmapStringHighlight(const std::string& text, float x, float y,
                                 const ofColor& background = ofColor::black,
                                 const ofColor& foreground = ofColor::white);
