#pragma once
// The job file: one job a file, a small text of one setting a line, to be
// read, compared and kept under version control.
//
//     tolvane-job 1
//     # comments and blank lines are skipped
//     origin /srv/db/produccion.fdb
//     origin-user SYSDBA
//     destination 127.0.0.1/3050:/srv/db/prueba.fdb
//     origin-table CLIENTES
//     destination-table CLIENTES
//     map NOMBRE=RAZON_SOCIAL
//     clear yes
//
// The first line names the format. Every other line that isn't blank or a
// comment (its first character other than a blank is '#') is a key, one or
// more blanks, and its value up to the end of the line (the blanks around it
// are not part of it). The keys are the options of tolvane-import without
// their leading "--" (see JobKeys.cpp), but for the list of tables of a
// database copy, one "table NAME" a line; "key FIELD" too takes one field a
// line, and "map DEST=ORIG" one pairing a line. Flags take yes or no. A key
// given twice, a key no job has, a value the option would refuse and a
// control character are refused, naming the line. Text is UTF-8; line ends
// may be LF or CR LF.

#include "jobs/Job.h"

#include <string>
#include <string_view>

namespace tolvane::jobs {

// The job as a file's text: the format line, a comment, then its settings
// in sections (the origin, the destination, what is copied, how), each
// setting on its own line; those at their defaults are left out, but for
// the databases' dialects and character sets, the emptying and the
// existing-rows choice, which the file always shows. Throws JobError for a
// value a line can't hold (a control character, blanks at its ends) or a
// job that CheckJob refuses.
std::string WriteJob(const Job& job);

// The job a file's text describes; `fileName` names the file in messages
// ("nightly.job, line 4: origin-dialect must be 1, 2 or 3, not '4'"). Throws
// JobError for a text that is not a job, a job of a later format (saying
// so), a line it can't take, or a job that CheckJob refuses.
Job ReadJob(std::string_view text, const std::string& fileName);

// ReadJob of the file at `path`; JobError as well when it can't be read.
Job LoadJob(const std::string& path);

// Writes WriteJob(job) to `path` in one step (a file beside it, renamed over
// it), so a reader never sees half a job. Throws JobError when it can't.
void SaveJob(const Job& job, const std::string& path);

}  // namespace tolvane::jobs
