// The whole program on weston, a compositor unlike sway: its kiosk shell, which makes every window
// full screen and centres it itself, and its desktop shell, which leaves the title bar to the
// client. Read through weston's own screenshooter; weston has no seat here, so no keys.
#include <gtest/gtest.h>

#include "tests/wayland_session.h"
#include "tests/x_session.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

const std::string programPath = BITMAP_HELLO_PATH;
constexpr int frameWidth = 480;

constexpr std::uint32_t white = 0xFFFFFF;

std::uint8_t InkOf(std::uint32_t pixel) { return pixel == 0 ? 0 : pixel == white ? 1 : 2; }

// Where the image shows `expected` exactly, found from its first white pixel; nothing if nowhere.
std::optional<std::pair<int, int>> FindFrame(const RgbImage& image, const ExpectedFrame& expected) {
    const auto first = std::find(expected.ink.begin(), expected.ink.end(), 1);
    if (first == expected.ink.end()) return std::nullopt;
    const int firstX = static_cast<int>(first - expected.ink.begin()) % expected.width;
    const int firstY = static_cast<int>(first - expected.ink.begin()) / expected.width;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.pixels[static_cast<std::size_t>(y * image.width + x)] != white) continue;
            const int left = x - firstX, top = y - firstY;
            if (left < 0 || top < 0 || left + expected.width > image.width || top + expected.height > image.height)
                continue;
            bool same = true;
            for (int row = 0; row < expected.height && same; ++row)
                for (int column = 0; column < expected.width && same; ++column)
                    same = InkOf(image.pixels[static_cast<std::size_t>((top + row) * image.width + left + column)]) ==
                           expected.ink[static_cast<std::size_t>(row * expected.width + column)];
            if (same) return std::make_pair(left, top);
        }
    }
    return std::nullopt;
}

class WestonTest : public ::testing::Test {
protected:
    void TearDown() override {
        KillProcess(program);
        StopWaylandSession(session);
    }

    // Screenshots until one shows `expected` somewhere, or `limit` has passed.
    std::optional<std::pair<int, int>> WaitForFrame(const ExpectedFrame& expected, RgbImage& image,
                                                    std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            image = WestonScreenshot(session);
            if (const auto place = FindFrame(image, expected)) return place;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    WaylandSession session;
    pid_t program = -1;
};

// A kiosk shell makes every window full screen and centres it on black itself: the frame is
// scaled by the largest whole factor that fits (2 on 1200 x 700, not 2.5 by 2.59) and centred,
// whether the windowed attempt asked for a window or failed and asked for full screen.
TEST_F(WestonTest, AKioskShellShowsTheFrameScaledByAWholeFactorAndCentred) {
    constexpr int outputWidth = 1200, outputHeight = 700, factor = 2;
    XSession x;
    ASSERT_TRUE(StartXServer(x)) << "Xvfb did not start";
    ASSERT_TRUE(StartWeston(session, "kiosk-shell.so", outputWidth, outputHeight, x.displayName))
        << "weston did not start";
    const ExpectedFrame frame = ExpectedGreetingFrame(0);
    ExpectedFrame scaled;
    scaled.width = frame.width * factor;
    scaled.height = frame.height * factor;
    for (int y = 0; y < scaled.height; ++y)
        for (int column = 0; column < scaled.width; ++column)
            scaled.ink.push_back(frame.ink[static_cast<std::size_t>((y / factor) * frame.width + column / factor)]);
    for (const std::string& path : {programPath, std::string(WINDOWED_FAILS_PATH)}) {
        SCOPED_TRACE(path);
        program = StartWithEnvironment({path}, "/", ClientEnvironment(session), false);
        RgbImage image;
        const auto place = WaitForFrame(scaled, image);
        EXPECT_TRUE(place) << "the frame scaled by " << factor << " was not shown";
        if (place) {
            EXPECT_EQ(place->first, (outputWidth - scaled.width) / 2);
            EXPECT_EQ(place->second, (outputHeight - scaled.height) / 2);
            int others = 0;
            for (int y = 0; y < image.height; ++y)
                for (int column = 0; column < image.width; ++column) {
                    const bool inFrame = column >= place->first && column < place->first + scaled.width &&
                                         y >= place->second && y < place->second + scaled.height;
                    if (!inFrame && image.pixels[static_cast<std::size_t>(y * image.width + column)] != 0) ++others;
                }
            EXPECT_EQ(others, 0) << "pixels around the frame are not black";
        }
        KillProcess(program);
    }
    StopWaylandSession(session);
    StopXSession(x);
}

// weston offers no server-side decorations: libdecor draws the title bar, above the frame, over
// what the desktop showed there before.
TEST_F(WestonTest, WithoutServerSideDecorationsTheClientDrawsATitleBar) {
    ASSERT_TRUE(StartWeston(session, "desktop-shell.so", 1024, 768)) << "weston did not start";
    // The desktop as it is before the window: once its shell has drawn it and it stays so.
    RgbImage before = WestonScreenshot(session);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        std::this_thread::sleep_for(200ms);
        RgbImage again = WestonScreenshot(session);
        const bool drawn =
            std::any_of(again.pixels.begin(), again.pixels.end(), [](std::uint32_t p) { return p != 0; });
        if ((drawn && again.pixels == before.pixels) || std::chrono::steady_clock::now() > deadline) break;
        before = std::move(again);
    }
    program = StartWithEnvironment({programPath}, "/", ClientEnvironment(session), false);
    RgbImage image;
    const auto place = WaitForFrame(ExpectedGreetingFrame(0), image);
    ASSERT_TRUE(place) << "the first frame was not shown";
    ASSERT_EQ(before.pixels.size(), image.pixels.size());
    const auto [left, top] = *place;
    // The band just above the frame is the title bar's: nearly all of it changed.
    constexpr int barRows = 20;
    ASSERT_GE(top, barRows);
    int changed = 0;
    for (int y = top - barRows; y < top; ++y)
        for (int x = left; x < left + frameWidth; ++x) {
            const auto i = static_cast<std::size_t>(y * image.width + x);
            if (image.pixels[i] != before.pixels[i]) ++changed;
        }
    EXPECT_GT(changed, barRows * frameWidth * 9 / 10) << "no title bar above the frame";
}

}  // namespace
