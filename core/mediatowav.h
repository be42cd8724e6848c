// Turning any media file into the 16 kHz mono 16-bit WAV that the service
// takes and the waveform view draws, through the ffmpeg program.
#pragma once

#include <QString>

// Converts the sound of strSource into the WAV strTarget (for the work
// folder: WorkWavFilePath of core/workfolder.h; the target's folder is made
// when missing). Blocks until the converter is done; a converter whose output
// has not grown for the stall limit (60 s) is ended and the conversion fails.
// False when either path is empty, without doing anything; otherwise true,
// which says only that a conversion was run: the target exists afterwards
// exactly when the conversion succeeded (a failed one leaves no target).
bool ConvertMediaToWav(const QString &strSource, const QString &strTarget);

// The gain that brings the loudest sample of a 16-bit WAV near full scale,
// as the text given to the volume filter ("%.2f"); empty when none is needed
// (peak above 19999, or silence). Returns 0, or -1 when the file does not
// load (no gain then either).
int MeasureWavGain(const QString &strWavFile, QString *pstrGain);

// Multiplies the 16-bit samples of the WAV in place by the gain (its "%.2f"
// text) as the converter's volume filter would: in single precision, rounded
// to nearest, held to 16 bits. Reads and writes in blocks. False when the
// file does not load or cannot be written.
bool ApplyWavGain(const QString &strWavFile, const QString &strGain);

// The stall limit in milliseconds (60000 at start; 0 or less restores it).
void SetConverterStallLimit(int iMs);

// The converter program: "ffmpeg" in the program's folder when present,
// else the one found on PATH; empty when there is none.
QString ConverterProgram();
