#pragma once

// The process holds the passwords in clear while a run uses them; a core dump or another process
// of the user attaching to it would carry them off. Both programs call it first thing; debug
// builds keep both for the developer.
void keepSecretsOutOfCoreDumps();
