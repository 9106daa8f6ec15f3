// The room every user of the network tests starts in.
