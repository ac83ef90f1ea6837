/* The floor a window's cost is measured against: a bare SDL program that rewrites a
 * band of ROWS rows of a 960x720 window surface (all of it by default) and presents
 * that band RATE times a second (70.086 by default, the demo's 320x200 rate), sleeping
 * to each deadline and taking the window's events, as the demo's window does.
 *   window_floor [ROWS [RATE]]   runs until killed */
#include <SDL.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    const int width = 960, height = 720;
    int rows = argc > 1 ? atoi(argv[1]) : height;
    const double rate = argc > 2 ? atof(argv[2]) : 70.086;
    if (rows < 1 || rows > height) rows = height;
    /* The display server's own image path, as the demo's window takes it where no GPU
     * renders: no GL framebuffer behind the surface. */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, 0);
    if (!window) return 1;
    const long period = (long)(1e9 / rate);
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    uint32_t frame = 0;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return 0;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface || SDL_LockSurface(surface) != 0) return 1;
        const int first = (int)(frame * 7u % (uint32_t)(height - rows + 1));
        for (int y = first; y < first + rows; ++y) {
            uint32_t* p = (uint32_t*)((uint8_t*)surface->pixels + (size_t)y * surface->pitch);
            for (int x = 0; x < width; ++x) p[x] = (uint32_t)(x * 3 + y * 5 + frame) * 0x010101u;
        }
        SDL_UnlockSurface(surface);
        const SDL_Rect band = {0, first, width, rows};
        SDL_UpdateWindowSurfaceRects(window, &band, 1);
        ++frame;
        deadline.tv_nsec += period;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL);
    }
}
