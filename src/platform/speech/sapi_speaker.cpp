// Speech through the Windows speech API: the voice, rate and volume chosen in the system's
// speech settings apply. Asynchronous speaking queues each row behind the one being said.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>
#include <sapi.h>

#include "platform/speech/speech.h"
#include "platform/win32/wide_text.h"

namespace kirune {

namespace {

class SapiSpeaker : public Speaker {
public:
    SapiSpeaker(ISpVoice* voice, bool uninitialize) : voice_(voice), uninitialize_(uninitialize) {}

    ~SapiSpeaker() override
    {
        // What is still queued is said before the program ends.
        voice_->WaitUntilDone(INFINITE);
        voice_->Release();
        if (uninitialize_) CoUninitialize();
    }

    void Say(const std::string& utf8) override
    {
        const std::wstring text = win32::Widen(utf8);
        voice_->Speak(text.c_str(), SPF_ASYNC | SPF_IS_NOT_XML, nullptr);
    }

    void Stop() override { voice_->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr); }

private:
    ISpVoice* voice_;
    bool uninitialize_;
};

}  // namespace

std::unique_ptr<Speaker> OpenSpeaker(std::string& problem)
{
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool uninitialize = SUCCEEDED(init);
    ISpVoice* voice = nullptr;
    const HRESULT made = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, reinterpret_cast<void**>(&voice));
    if (FAILED(made) || voice == nullptr) {
        problem = "the Windows speech service is not available";
        if (uninitialize) CoUninitialize();
        return nullptr;
    }
    return std::make_unique<SapiSpeaker>(voice, uninitialize);
}

}  // namespace kirune
