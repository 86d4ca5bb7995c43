#include "core/Chords.h"
#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "window/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

// What the window costs: opening it (editor, panel, every control and the cached
// artwork) up to its first complete picture, an ordinary repaint of the whole panel
// once the artwork is cached, one after a change marked all of it, and a chord of
// another family. Painted into an image at scale 1.0, as the software renderer paints
// the window on Linux.
namespace
{
// The editor writes its scale into the settings when it closes: keep that away from the user's files.
struct ScratchDataFolder
{
    juce::TemporaryFile folder { "marlock-bench" };

    ScratchDataFolder()
    {
        folder.getFile().createDirectory();
        mlx::setDataFolderForTests (folder.getFile());
    }

    ~ScratchDataFolder()
    {
        mlx::setDataFolderForTests ({});
        folder.getFile().deleteRecursively();
    }
};

struct Editor
{
    explicit Editor (MarlockProcessor& p) : processor (p), editor (dynamic_cast<MarlockEditor*> (p.createEditorIfNeeded())) {}

    ~Editor()
    {
        processor.editorBeingDeleted (editor.get());
    }

    MarlockProcessor& processor;
    std::unique_ptr<MarlockEditor> editor;
};

void paintWhole (MarlockEditor& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

MarlockProcessor& atScaleOne (MarlockProcessor& p)
{
    p.apvts.state.setProperty ("uiScale", 1.0, nullptr);
    return p;
}

// An open editor at scale 1.0 over a scratch data folder, painted once so that the
// artwork is cached.
struct PaintedEditor
{
    PaintedEditor() { paint(); }

    void paint() { paintWhole (*editor.editor, image); }
    MainPanel& panel() { return editor.editor->mainPanel(); }

    ScratchDataFolder scratch;
    MarlockProcessor processor;
    Editor editor { atScaleOne (processor) };
    juce::Image image { juce::Image::ARGB, 1400, 900, true };
};

// CPU time of this thread, in milliseconds: on a busy machine a steadier figure than the clock's.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + (double) t.tv_nsec / 1.0e6;
}

void BM_EditorOpenToFirstPaint (benchmark::State& state)
{
    ScratchDataFolder scratch;
    MarlockProcessor processor;
    atScaleOne (processor);
    juce::Image image (juce::Image::ARGB, 1400, 900, true);
    // A host has its own window, and with it the desktop and the display connection, before it
    // asks for an editor.
    juce::Desktop::getInstance();

    // Fonts, textures and the logo are made once per process: the first window pays for them.
    static double firstInProcessMs = -1.0, firstInProcessCpuMs = -1.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto startCpu = threadCpuMs();
        auto editor = std::make_unique<Editor> (processor);
        paintWhole (*editor->editor, image);
        if (firstInProcessMs < 0.0)
        {
            firstInProcessMs = juce::Time::getMillisecondCounterHiRes() - start;
            firstInProcessCpuMs = threadCpuMs() - startCpu;
        }
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["first_in_process_ms"] = firstInProcessMs;
    state.counters["first_in_process_cpu_ms"] = firstInProcessCpuMs;
    state.counters["target_ms"] = 150.0;
}

void BM_PanelRepaintArtworkCached (benchmark::State& state)
{
    PaintedEditor e;
    for (auto _ : state)
        e.paint();
    state.counters["target_ms"] = 8.0;
}

// A repaint of the whole panel after something marked all of it (a skin, a family, an
// expose): every control drawn again over the cached artwork.
void BM_PanelRedrawAllMarked (benchmark::State& state)
{
    PaintedEditor e;
    for (auto _ : state)
    {
        e.panel().repaint();
        e.paint();
    }
}

// A chord of another family: the panel's part of it, the CHORD plate's artwork and
// what lies on it drawn again, then the window's copy.
void BM_PanelChordOfAnotherFamily (benchmark::State& state)
{
    PaintedEditor e;
    e.paint();

    const auto& chords = mlx::chordTypes();
    int pair[2] = { 0, 0 };
    for (int i = 1; i < (int) chords.size(); ++i)
        if (chords[(size_t) i].family != chords[0].family)
        {
            pair[1] = i;
            break;
        }

    int n = 0;
    for (auto _ : state)
    {
        e.processor.setParam (mlx::pChord, (float) pair[++n % 2]);
        e.paint();
    }
}

// What a skin change costs: the whole artwork drawn again.
void BM_PanelArtworkRebuild (benchmark::State& state)
{
    PaintedEditor e;
    for (auto _ : state)
    {
        e.panel().resized(); // drops the cache
        juce::Graphics g (e.image);
        e.panel().paint (g);
    }
}
} // namespace

BENCHMARK (BM_EditorOpenToFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelRepaintArtworkCached)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelRedrawAllMarked)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelChordOfAnotherFamily)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelArtworkRebuild)->Unit (benchmark::kMillisecond);
