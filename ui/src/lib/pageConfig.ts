// The page's own settings, kept with the program's configuration.
import pageConfig from '../../../config/page.json'

export const productName = 'Pelura'
export const feedbackUrl: string = pageConfig.feedbackUrl
