// Where the framework's wrappers come into the instrument: the processor they make, and
// the editor it hands them. The processor knows nothing of windows or of the standalone app.
#include "engine/PluginProcessor.h"
#include "window/PluginEditor.h"
#include "window/StandaloneJack.h"

namespace
{
// The standalone app's processor: the instrument, and beside it the app's side of JACK,
// made before the host first looks for audio devices (it does so right after making its
// processor) and gone with it.
class StandaloneProcessor final : public MarlockProcessor
{
    StandaloneJack jack;
};
} // namespace

juce::AudioProcessorEditor* MarlockProcessor::createEditor()
{
    return new MarlockEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The JACK library's handlers are the whole process's: never set in a host's process.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone
        && juce::JUCEApplicationBase::isStandaloneApp())
        return new StandaloneProcessor();
    return new MarlockProcessor();
}
