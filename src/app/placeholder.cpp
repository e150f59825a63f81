// The panel library lands here.
