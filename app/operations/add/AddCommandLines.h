#pragma once
// The command line of each kind that adds through an archiver or a library's command entry,
// exactly as the archiver reads it. Each builder is the `command` column of its kind's row.
#include "AddKinds.h"

namespace pellora {

void JarAddCommand(const AddCommandInput& in, AddPlan& plan);
void AceAddCommand(const AddCommandInput& in, AddPlan& plan);
void RarAddCommand(const AddCommandInput& in, AddPlan& plan);
void RkiveAddCommand(const AddCommandInput& in, AddPlan& plan);
void SevenZipAddCommand(const AddCommandInput& in, AddPlan& plan);
// LHA: the switches in front of the archive for the library's command entry.
void LhaAddSwitches(const AddCommandInput& in, AddPlan& plan);
// ZIP and cabinets: only the volume size in bytes for the writer.
void VolumeBytesOnly(const AddCommandInput& in, AddPlan& plan);

}  // namespace pellora
