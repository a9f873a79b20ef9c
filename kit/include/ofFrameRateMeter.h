#pragma once

// The main loop's frame-rate measure: starts at 60 and moves a tenth of the way toward
// the rate of each frame whose interval exceeds 10 microseconds.
class ofFrameRateMeter {
public:
    // The reading taken just before setup, so the first interval includes it.
    void start(float nowSeconds) { previous = nowSeconds; }
    void tick(float nowSeconds) {
        float difference = nowSeconds - previous;
        if (difference > 0.00001f) rate = 0.9f * rate + 0.1f * (1.0f / difference);
        previous = nowSeconds;
    }
    float getRate() const { return rate; }

private:
    float rate = 60.0f;
    float previous = 0.0f;
};
