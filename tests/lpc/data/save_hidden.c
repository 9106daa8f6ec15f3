// Inherited statically by /data/saver: never saved or restored.
int hidden_count;
