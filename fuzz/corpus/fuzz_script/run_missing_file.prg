* A
.run  re* 