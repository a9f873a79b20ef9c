#pragma once
// How the depth image is coloured: the grey of the default view, histogram equalised
// (near is bright, spread so every depth band gets its share of greys), or a rainbow
// over a near/far range. Pixels without a reading stay transparent in every mode.
enum class DepthColouring { Grey, Histogram, Rainbow };
