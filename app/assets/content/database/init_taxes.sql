# Taxes algériennes reconnues par leur nom dans les écritures comptables.
# Data : paramètres du calcul en JSON, nombres écrits en chaînes décimales, taux en pour cent.
# fixed_tax : {"value": taux}. progressive_tax : {"ranges": [{"start", "end", "pourcentage"}]},
# le taux de la dernière tranche atteinte s'applique à toute la base : un barème que la loi
# applique tranche par tranche (celui de l'IRG) ne peut pas s'écrire ainsi et n'est pas livré.
# TVA_19 et TVA_9 viennent en tête : l'éditeur de produits les cherche dans la première page.;

INSERT INTO "Tax" ("Name", "Description", "TaxType", "Calculator_class", "Data") VALUES
('TVA_19', 'TVA au taux normal de 19 %', 'selling', 'fixed_tax', '{"value":"19"}'),
('TVA_9', 'TVA au taux réduit de 9 %', 'selling', 'fixed_tax', '{"value":"9"}'),
('TAP', 'Taxe sur l''activité professionnelle, 2 % du chiffre d''affaires', 'others', 'fixed_tax', '{"value":"2"}'),
('IBS_19', 'IBS à 19 % : activités de production de biens', 'others', 'fixed_tax', '{"value":"19"}'),
('IBS_23', 'IBS à 23 % : bâtiment, travaux publics et hydraulique, tourisme et thermalisme', 'others', 'fixed_tax', '{"value":"23"}'),
('IBS_26', 'IBS à 26 % : autres activités', 'others', 'fixed_tax', '{"value":"26"}'),
('Impôt_Forfaitaire_5', 'Impôt forfaitaire unique (IFU) à 5 % : production et vente de biens', 'others', 'fixed_tax', '{"value":"5"}'),
('Impôt_Forfaitaire_12', 'Impôt forfaitaire unique (IFU) à 12 % : autres activités', 'others', 'fixed_tax', '{"value":"12"}');
