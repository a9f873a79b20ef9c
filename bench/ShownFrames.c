/* A counter preloaded into a viewer (LD_PRELOAD) to count what it actually shows: the
 * buffer swaps it makes (SDL_GL_SwapWindow, glutSwapBuffers) and, of those, the swaps
 * after which a depth frame newer than at the last swap had been read from OpenNI
 * (xnGetDepthMetaData, which OpenNI's C++ wrapper calls inline, so from the program
 * itself). The counts live in the file named by SHOWN_FRAMES_FILE (two 64-bit words:
 * swaps, shown), mapped shared, so they can be read while the program runs and after it
 * was killed. For bench/compare-niviewer.sh; the same for both programs. */
#define _GNU_SOURCE
#include <XnTypes.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static volatile uint64_t* counts; /* [0] swaps, [1] swaps that showed a new depth frame */
static _Atomic uint32_t latestDepthFrame;
static uint32_t depthFrameAtLastSwap;

__attribute__((constructor)) static void mapCounts(void) {
    const char* path = getenv("SHOWN_FRAMES_FILE");
    if (path == NULL) return;
    const int file = open(path, O_RDWR | O_CREAT, 0644);
    if (file < 0) return;
    if (ftruncate(file, 2 * sizeof(uint64_t)) == 0) {
        void* mapped = mmap(NULL, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (mapped != MAP_FAILED) counts = mapped;
    }
    close(file);
}

static void countSwap(void) {
    if (counts == NULL) return;
    const uint32_t latest = atomic_load(&latestDepthFrame);
    counts[0] = counts[0] + 1;
    if (latest != 0 && latest != depthFrameAtLastSwap) counts[1] = counts[1] + 1;
    depthFrameAtLastSwap = latest;
}

void xnGetDepthMetaData(XnNodeHandle node, XnDepthMetaData* metaData) {
    static void (*real)(XnNodeHandle, XnDepthMetaData*);
    if (real == NULL) real = (void (*)(XnNodeHandle, XnDepthMetaData*))dlsym(RTLD_NEXT, "xnGetDepthMetaData");
    real(node, metaData);
    if (metaData != NULL && metaData->pMap != NULL && metaData->pMap->pOutput != NULL) {
        atomic_store(&latestDepthFrame, metaData->pMap->pOutput->nFrameID);
    }
}

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (real == NULL) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    countSwap();
}

void glutSwapBuffers(void) {
    static void (*real)(void);
    if (real == NULL) real = (void (*)(void))dlsym(RTLD_NEXT, "glutSwapBuffers");
    real();
    countSwap();
}
