? "Cena: 5 €"
