// The URL graph's audio branch: the sound that the audio renderer would play is written into
// a WAV file instead, through the WAV writer ("WAV Dest") and the system's File Writer.
#pragma once

class CPlayerApp;

// Rebuilds the audio path of app's graph into the file pszPath. The sound is taken from the
// "ASF ACM Handler" when the graph has one, else from the pin that fed the audio renderer,
// else (no sound device) from a free audio output pin; the audio renderer is taken out.
// Every failure is reported and passed over: the stream plays on without its sound.
void RouteAudioToWavFile(CPlayerApp& app, const wchar_t* pszPath);
