// The marketplace's category tree as the back end serves it: two levels, plus one third-level
// category that the application does not keep.
const option = (id, key, nameFr, position) => ({
  id, key, name_fr: nameFr, name_en: null, name_ar: null, position, active: true,
});

export const TAMSIRA_CATEGORIES = [
  {
    id: 10,
    parent_id: null,
    slug: 'mode',
    name_fr: 'Mode',
    name_en: 'Fashion',
    name_ar: 'موضة',
    position: 1,
    active: true,
    has_image: false,
    products: 12,
    attributes: [
      {
        id: 100,
        category_id: 10,
        key: 'brand',
        name_fr: 'Marque',
        name_en: 'Brand',
        name_ar: null,
        kind: 'text',
        unit: null,
        required: true,
        filterable: true,
        per_variant: false,
        position: 0,
        active: true,
        options: null,
      },
    ],
    children: [
      {
        id: 11,
        parent_id: 10,
        slug: 'chaussures',
        name_fr: 'Chaussures',
        name_en: 'Shoes',
        name_ar: null,
        position: 0,
        active: true,
        has_image: null,
        products: null,
        attributes: [
          {
            id: 110,
            category_id: 11,
            key: 'size',
            name_fr: 'Pointure',
            name_en: 'Size',
            name_ar: null,
            kind: 'choice',
            unit: 'EU',
            required: true,
            filterable: true,
            per_variant: true,
            position: 0,
            active: true,
            options: [option(1, '40', '40', 0), option(2, '41', '41', 1)],
          },
        ],
        children: [
          {
            id: 12, parent_id: 11, slug: 'baskets', name_fr: 'Baskets', position: 0, attributes: null, children: null,
          },
        ],
      },
    ],
  },
  {
    id: 20,
    parent_id: null,
    slug: 'maison',
    name_fr: 'Maison',
    name_en: 'Home',
    name_ar: null,
    active: true,
    attributes: null,
    children: null,
  },
];
