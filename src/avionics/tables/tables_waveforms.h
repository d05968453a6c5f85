#pragma once
// The user waveforms a test library needs: its waveform list, the catalogue test, the ".abw" file read
// into a buffer that starts from zeros, and the download of one named waveform (one command for the
// new-syntax sources and SICL, else the chunked download), as the window's set-up runs them.
#include "avionics/tables/profiles.h"
#include "waveforms/waveformfiles.h"

#include <QString>
#include <QStringList>
#include <functional>

// True when `name` in upper case is none of the user registers of the catalogue (gWaveNames 3..64).
bool WaveformNotLoaded(const QString& name);
// The waveform list file of a library folder and revision.
QString WaveformListPath(const TableProfile& profile, const QString& programFolder, const QString& libraryFolder,
                         int revision);
// The file of a waveform: the name itself when it holds a path separator, else the library folder's
// "<name>.abw".
QString WaveformFilePath(const QString& programFolder, const QString& libraryFolder, const QString& name);
// The message of a waveform file that cannot be read.
QString WaveformFileMessage(const QString& reason, const QString& path);
// Reads the file into `buffer` (zeros where the file gives no sample); on failure the message box above
// and false.
bool ReadWaveformFile(const QString& path, ArbPoints& buffer);
// Reads and downloads one waveform under its name; the status texts go to `status`. False when the file
// could not be read or the transfer failed (nothing is sent in simulation). `waits` are the block
// transfer's (old syntax); `serialWaitMs` more is waited after the last block over RS-232.
bool DownloadWaveformFile(const QString& name, const QString& path, const std::function<void(const QString&)>& status,
                          const ArbBlockWaits& waits = {}, int serialWaitMs = 0);
// Set-up's waveforms: each listed waveform the source does not hold is downloaded (with the profile's
// redownloadAllWaveforms every listed one, a held one deleted first). Returns how many were downloaded;
// a missing list file downloads nothing.
int DownloadListedWaveforms(const TableProfile& profile, const QString& programFolder, const QString& libraryFolder,
                            int revision, const std::function<void(const QString&)>& status);
// The present output voltages, sent again after a download (the phases left uncoupled).
QStringList ResendVoltageCommands();
