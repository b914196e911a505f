// Every host fuzz target, one file each beside this one.
#pragma once

#include "tests/fuzz/FuzzDriver.h"

// An accessor declared here also needs its entry in the kTargets table of FuzzMain.cpp; without it
// the target can be neither named on the command line nor reached by "all".
const FuzzTarget& BitmapFileTarget();
const FuzzTarget& UrlHistoryTarget();
const FuzzTarget& MirrorFormatTarget();
const FuzzTarget& ScreenshotTarget();
const FuzzTarget& WavFormatTarget();
const FuzzTarget& PictureRowsTarget();
const FuzzTarget& ExifOrientationTarget();
const FuzzTarget& GifAnimationTarget();
const FuzzTarget& HttpReplyTarget();
const FuzzTarget& RangeStreamTarget();
const FuzzTarget& HlsPlaylistTarget();
const FuzzTarget& HlsMp4FixTarget();
const FuzzTarget& HlsMp4TimelineTarget();
