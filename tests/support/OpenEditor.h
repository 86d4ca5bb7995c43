#pragma once

#include "engine/PluginProcessor.h"
#include "window/PluginEditor.h"

#include <memory>

namespace testing_support
{
// The editor as a host holds it: made through createEditorIfNeeded and told to the
// processor before it is deleted.
struct OpenEditor
{
    explicit OpenEditor (MarlockProcessor& p)
        : processor (p), editor (dynamic_cast<MarlockEditor*> (p.createEditorIfNeeded()))
    {
    }

    ~OpenEditor() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    MarlockEditor* operator->() const { return editor.get(); }
    MarlockEditor& operator*() const { return *editor; }

    MarlockProcessor& processor;
    std::unique_ptr<MarlockEditor> editor;
};
} // namespace testing_support
