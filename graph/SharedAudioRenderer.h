// The one DirectSound renderer that every graph of the player's run plays its sound through.
// Each renderer that Wine destroys leaves one of its threads running, with about 4 MiB of
// memory and a thread and an event handle (measured over hundreds of graphs: bench/harden).
// So the player creates one on its first graph, puts it into each new graph before rendering
// (rendering then connects the sound to it rather than creating a renderer of its own), and
// takes it out of the graph again before the graph is released.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <vector>

// Adds pAudioRenderer, created on first use, to the graph as "Default DirectSound Device";
// a renderer that played in an earlier graph gets the volume and balance of a fresh one back
// (full and centre), as a new graph's sound starts at the platform's defaults. Each failure is
// reported; the graph then renders its sound with a renderer of its own.
void AddSharedAudioRenderer(IGraphBuilder* pGB,
                            Microsoft::WRL::ComPtr<IBaseFilter>& pAudioRenderer);

// After rendering: takes pAudioRenderer out of the graph again when its input stayed
// unconnected (a file without sound), since a renderer with nothing to play would still
// offer the graph its clock. Null, or not in the graph: nothing to do.
void RemoveSharedAudioRendererIfUnused(IGraphBuilder* pGB, IBaseFilter* pAudioRenderer);

// After rendering: Wine's DirectSound renderer crashes when a graph streams into it in another
// format than the one it played before, so a renderer connected with another format gives way
// to a fresh one on the same upstream pin, which then becomes the shared one. format keeps the
// connection's format (types and format block) between graphs. Failures are reported; the
// graph then plays without sound.
void KeepSharedAudioRendererToItsFormat(IGraphBuilder* pGB,
                                        Microsoft::WRL::ComPtr<IBaseFilter>& pAudioRenderer,
                                        std::vector<BYTE>& format);

// Takes pAudioRenderer (null: nothing to do) out of the stopped graph if it is in it, so that
// it outlives the graph. A failure is reported; the renderer then goes with the graph.
void TakeBackSharedAudioRenderer(IGraphBuilder* pGB, IBaseFilter* pAudioRenderer);
