#pragma once

class QTimer;

// Sets the period of the check timer from the minutes field. Only a changed value restarts
// the running period; the enabled state is left alone.
void applyCheckInterval(QTimer &timer, int minutes);
