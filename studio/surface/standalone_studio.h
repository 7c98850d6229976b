#pragma once

// Makes the studio, in standalone mode on the default studio page, the application's first and
// only screen (`vexal_studio --studio`): no account screens, no relay token.
void useStandaloneStudio();
