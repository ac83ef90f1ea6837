#pragma once
// A screen's frame drawn late. While nobody looks at the frames (a seek on its way to
// its moment), a screen whose every frame rewrites the same bytes of video memory
// hands the PC its drawing with a copy of what the drawing reads that changes from
// frame to frame (Pc::putOff). The PC draws it the moment memory is looked at, or never,
// when the next frame's drawing replaces it: the frames nobody sees cost no pixels.
#include <cstddef>
#include <functional>
#include <tuple>
#include <utility>

#include "pc/pc.h"

namespace retrace {

template <typename... Inputs>
class LateDrawing final : public DeferredDrawing {
  public:
    // `draw` draws the frame from `inputs`, the screen's own variables that its frames
    // change; everything else it reads stays the same while the screen runs.
    LateDrawing(Pc& pc, std::function<void()> draw, Inputs&... inputs)
        : pc_(pc), draw_(std::move(draw)), live_(inputs...) {}
    LateDrawing(const LateDrawing&) = delete;
    LateDrawing& operator=(const LateDrawing&) = delete;
    // A drawing still put off is done while what it reads is there (the drawings
    // handed over here do not fail).
    ~LateDrawing() {
        try {
            pc_.settle(*this);
        } catch (...) {
        }
    }

    // This frame's drawing: now, or put off with a copy of its inputs.
    void frame() {
        if (pc_.putOff(*this)) {
            kept_ = live_;
            return;
        }
        pc_.settle(*this);  // a frame put off before, drawn first
        draw_();
    }

  private:
    // Drawn with the inputs as the frame had them, the screen's own put back after.
    void draw() override {
        swapInputs(std::index_sequence_for<Inputs...>{});
        struct Back {
            LateDrawing& d;
            ~Back() { d.swapInputs(std::index_sequence_for<Inputs...>{}); }
        } back{*this};
        draw_();
    }
    template <std::size_t... I>
    void swapInputs(std::index_sequence<I...>) {
        (std::swap(std::get<I>(kept_), std::get<I>(live_)), ...);
    }

    Pc& pc_;
    std::function<void()> draw_;
    std::tuple<Inputs&...> live_;
    std::tuple<Inputs...> kept_;
};

}  // namespace retrace
