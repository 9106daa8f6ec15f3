// The test master refuses to bind function pointers to this object.
